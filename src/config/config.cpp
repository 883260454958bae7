#include "config/config.h"

ConfigRecord Config;
bool NewConfigRequested = false;
bool ReadCompanionRequested = false;

void ResetConfig() {
  Config = ConfigRecord{};
  NewConfigRequested = false;
  ReadCompanionRequested = false;
}
