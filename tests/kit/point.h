// The point that the export tests and benchmarks configure headless: its
// address, one link to its boss node, the mail base in the home directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct KitPoint {
  int16_t zone = 2, net = 2410, node = 208, point = 7;  // the point; its boss is point 0
  int16_t linkId = 1;                                   // LinkId of the link to the boss
  std::string systemName = "Punkt Sommer";              // PointSystemName
};

// Appends a link to the configuration: the node zone:net/node as system
// name, reached from the point's address, session password "GEHEIM".
void AddKitLink(const KitPoint& point, int16_t id, std::string_view name, int16_t zone, int16_t net,
                int16_t node);

// A fresh headless program whose current directory is homeDir, configured
// as the point (MailerType 2, AKA 1 the point's address, the link to its
// boss) on a full-screen 80 x 25 console, user 1 in area 1. The clock is the
// caller's to set.
void ConfigureKitPoint(const std::string& homeDir, const KitPoint& point);
