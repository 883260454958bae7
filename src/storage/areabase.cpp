#include "storage/areabase.h"

#include "platform/cp437.h"

DbfLayout AreabaseTable;
int32_t CurrentArea = 1;
bool AreaCacheValid = false;

DbfLayout AreabaseLayout() {
  DbfLayout layout;
  layout.version = 0x03;
  layout.fields = {{"AREADESC", 35},  {"AREANAME", 35}, {"ORIGIN", 52},   {"MAXNUM", 4},
                   {"MINNUM", 4},     {"MAXOLD", 3},    {"MINOLD", 3},    {"ULASTREAD", 250},
                   {"UNEWMSGS", 250}, {"TOTMSGS", 7},   {"STATMONTH", 2}, {"PZONE", 3},
                   {"PFAKE", 5},      {"PNET", 5},      {"PNODE", 5},     {"PPOINT", 5},
                   {"TOEXPORT", 1},   {"TOREPLINK", 1}, {"ACHTBIT", 1},   {"NETTYPE", 1}};
  layout.fieldCount = 20;
  layout.msgVersion = "FEHLER: Falsche Datenbank-Version der AREABASE."_cp;
  layout.msgUnknown = "FEHLER: AREABASE.DBF enthält unbekannte Daten."_cp;
  layout.msgLength = "FEHLER: Feldlängen in AREABASE.DBF stimmen nicht."_cp;
  layout.msgIncomplete = "FEHLER: AREABASE.DBF ist unvollständig."_cp;
  return layout;
}

void ResetAreabase() {
  AreabaseTable = DbfLayout{};
  CurrentArea = 1;
  AreaCacheValid = false;
}
