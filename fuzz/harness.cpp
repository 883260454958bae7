/*
 * Resets the program into one temporary directory per process and builds the small installation
 * that the area and message targets and the seeds share.
 */
#include "harness.h"

#include "frame/program.h"

const std::string& FuzzFresh() {
  // Static, so later calls return to the same directory, where an installation written once by a
  // target is still found.
  static const std::string dir = MakeTempDir("fuzz");
  ResetProcessState();
  ChangeDir(dir);
  return dir;
}

KitInstallation FuzzInstallation(const std::string& homeDir) {
  KitInstallation kit;
  kit.homeDir = homeDir;
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  KitMessage plain;
  plain.from = "Jochen Brandt";
  plain.to = "Petra Sommer";
  plain.subject = "Betreff";
  plain.body = "Hallo\r";
  plain.bodyBlock = 1;
  KitMessage waiting = plain;
  waiting.waiting = true;
  for (const char* description : {"Pointtreffen", "Bastelecke", "Zeitungen"}) {
    KitArea area;
    area.description = description;
    area.name = "PT.GER";
    area.origin = "Sommers Schreibstube";
    area.pZone = 2, area.pNet = 2410, area.pNode = 208, area.pPoint = 7;
    kit.areas.push_back(area);
  }
  kit.areas[2].messages = {plain, waiting};
  return kit;
}
