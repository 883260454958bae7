// The settings forms of the configuration menu: the point's own data, the
// system, request, nodelist and editor settings. Each works on text buffers
// filled from Config and copies them back only on " Speichern ", which then
// writes CONFIG.VLK.
#pragma once

#include <string>
#include <vector>

void EditPointData();       // "Daten Ihres Points" (menu choice 33)
void EditSystemConfig();    // "System-Konfiguration" (34)
void EditRequestConfig();   // "Request-Konfiguration" (35)
void EditNodelistConfig();  // "Nodelisten-Konfiguration" (36)
void EditEditorConfig();    // "Editorkonfiguration" (39)

// What a field of the open form must hold after its edit.
struct SettingsFieldRule {
  std::string letters;  // the upper-cased entry must occur in it (empty passes); "" none
  bool number = false;  // the numeric value must lie within low..high
  long long low = 0, high = 0;
  std::string shownAgain;  // template the value is shown with after the edit ("#####"); "" none
  bool mailbase = false;   // a changed directory must hold AREABASE.DBF
  bool numeric = false;    // blanks around the value do not count as a change
};

// The form that runs (the forms never nest): the rules of its fields, the
// texts it was filled with (a field whose text is still the same leaves its
// setting as it was, so a setting shown cut is not cut by saving), and the
// mailer chosen in the system form, which selects its table of baud rates.
struct SettingsFormRecord {
  std::vector<SettingsFieldRule> rules;
  std::vector<std::string> initial;
  int mailer = 0;
};
extern SettingsFormRecord SettingsForm;

void ResetForms();

// The allowed baud rates for a mailer type: ":" plus the rate right-aligned
// in five characters, one entry after the other.
std::string BaudTable(int mailer);
