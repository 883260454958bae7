// Typed addresses: the strict 4D reader and the loose one with its optional
// parts and domain, against two networks and an AKA. The first input byte
// picks the keys that answer a question about the address (the strict
// reader's warning, the choice of network for a domain); the rest is the text.
#include "config/addresses.h"
#include "config/config.h"
#include "config/lists.h"
#include "fido/address.h"
#include "harness.h"
#include "platform/text.h"

namespace {

void QueueAnswer(uint8_t pick) {
  switch (pick % 5) {
    case 0:
      KeyPush("\r");
      break;
    case 1:
      KeyPush("\x1b");
      break;
    case 2:
      KeyPush(std::string(1, '\0') + "P");  // Down, then Enter
      KeyPush("\r");
      break;
    case 3:
      KeyPush("\t");
      KeyPush("\r");
      break;
    default:
      break;  // no answer: the wait ends the run
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzFresh();
  Config.Networks.resize(2);
  Config.Networks[0].NetId = 1;
  Config.Networks[1].NetId = 2;
  Config.Networks[1].Domain = FixedText("fidonet", 32);
  Config.Akas[0].AkaId = 1;
  Config.Akas[0].Address = {1, 2, 2410, 208, 7};
  const std::string_view text = InputBytes(data + 1, size - 1);
  int16_t netId = 0, zone = 0, net = 0, node = 0, point = 0;
  std::string strict(text);
  QueueAnswer(data[0]);
  Survive([&] { ParseAddressStrict(strict, zone, net, node, point); });
  QueueAnswer(data[0]);
  Survive([&] { ParseAddressLoose(text, NetIdOfDomain, netId, zone, net, node, point); });
  return 0;
}
