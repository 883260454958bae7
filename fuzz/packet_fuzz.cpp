// An existing packet in the outbound: its header against the expected one,
// the walk over its messages that finds a torn end, and one more message
// appended behind what the walk kept.
#include "export/packet.h"
#include "harness.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFresh();
  const std::string_view bytes = InputBytes(data, size);
  if (size >= static_cast<size_t>(kPacketHeaderSize)) {
    PacketMessagesEnd(bytes);
    PacketHeaderMatches(kDirectTarget, bytes);
  }
  Survive([&] { CheckPacketHeader(kDirectTarget, bytes); });
  WriteHostFile("P.PKT", bytes);
  int handle = 0;
  if (OpenPath("P.PKT", FileMode::Update, false, handle) != 0) return 0;
  Survive([&] {
    PreparePacket(handle, kDirectTarget);
    AppendPackedMessage(handle, std::string(34, '\0') + "To\0From\0Subject\0Text\r\0");
  });
  CloseHandle(handle);
  return 0;
}
