// Typed addresses: the strict 4D reader and the loose one with its optional
// parts and domain, against two networks and an AKA.
#include "config/config.h"
#include "fido/address.h"
#include "harness.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFresh();
  Config.Networks.resize(2);
  Config.Networks[0].NetId = 1;
  Config.Networks[1].NetId = 2;
  Config.Networks[1].Domain = FixedText("fidonet", 32);
  Config.Akas[0].AkaId = 1;
  Config.Akas[0].Address = {1, 2, 2410, 208, 7};
  const std::string_view text = InputBytes(data, size);
  int16_t netId = 0, zone = 0, net = 0, node = 0, point = 0;
  std::string strict(text);
  Survive([&] { ParseAddressStrict(strict, zone, net, node, point); });
  Survive([&] { ParseAddressLoose(text, netId, zone, net, node, point); });
  return 0;
}
