/*
 * Fills the global configuration with a point, its AKA and its links, and starts a headless
 * console for it. ConfigureKitPoint resets the process state and empties the link lists before it
 * adds the boss, so further links must be added with AddKitLink afterwards.
 */
#include "kit/point.h"

#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "platform/console.h"
#include "platform/text.h"
#include "storage/areabase.h"

void AddKitLink(const KitPoint& point, int16_t id, std::string_view name, int16_t zone, int16_t net,
                int16_t node) {
  LinkRecord link;
  link.LinkId = id;
  link.SystemName = FixedText(name, 32);
  link.Address = StoredAddress{1, zone, net, node, 0};
  link.MainAka = StoredAddress{1, point.zone, point.net, point.node, point.point};
  link.SessionPassword = "GEHEIM  ";
  // The three lists run in parallel: the same index means the same link in each, so they must grow
  // together, and LinkCount follows their size.
  Config.Links.push_back(link);
  Config.LinkPhone.push_back("");
  Config.LinkRouting.push_back("");
  Config.LinkCount = static_cast<int16_t>(Config.Links.size());
}

void ConfigureKitPoint(const std::string& homeDir, const KitPoint& point) {
  ResetProcessState();
  ChangeDir(homeDir);
  Config.MessageBaseDir = ".";
  Config.MailerType = 2;
  AkaRecord aka;
  aka.AkaId = 1;
  aka.Address = StoredAddress{0, point.zone, point.net, point.node, point.point};
  Config.Akas = {aka};
  Config.AkaCount = 1;
  Config.PointSystemName = FixedText(point.systemName, 32);
  Config.Links.clear();
  Config.LinkPhone.clear();
  Config.LinkRouting.clear();
  AddKitLink(point, point.linkId, "Boss", point.zone, point.net, point.node);
  ConsoleStart(DisplayKind::Headless, 25, 80);
  MeasureConsole();
  ConsoleEnterFullScreen();
  CurrentUser = 1;
  CurrentArea = 1;
  AreaCacheValid = false;
}
