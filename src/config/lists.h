// The link, network and AKA lists of the configuration: their list screens
// and edit forms (links.cpp, networks.cpp, akas.cpp, over what listforms.h
// gives them), the address texts with their domain, the lookup of a network
// by its domain and of a link or AKA by a typed address (lists.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"  // StoredAddress

// The list line each list was left on; the address field's F8 and the menu
// actions start there again.
struct ListPositions {
  int aka = 1, link = 1, network = 1;
};

// What the open forms name but have not stored yet, so that a list opened
// from inside a form cannot delete it: the uplink of the open AKA form, the
// AKA of the open link form, the networks of their addresses.
struct PendingReferences {
  int akaUplink = 0, linkAkaRef = 0;
  const StoredAddress* akaAddress = nullptr;
  const StoredAddress* linkAddress = nullptr;
};

// The lists' state: what their open forms hold (from a form's opening to its
// close) and where each list was left (for the run).
struct ListsState {
  // True while a form of that list is open: the list of the same kind then
  // refuses to open, and the form refuses to open a second time.
  bool akaFormOpen = false, linkFormOpen = false, networkFormOpen = false;
  ListPositions position;
  StoredAddress* editedAddress = nullptr;  // the working address of a form's address field
  size_t editedLinkIndex = SIZE_MAX;  // 0-based index of the link whose form is open; SIZE_MAX new
  PendingReferences pending;
};
extern ListsState ListEditing;
// The names the forms and tests use for its fields.
inline bool& AkaFormOpen = ListEditing.akaFormOpen;
inline bool& LinkFormOpen = ListEditing.linkFormOpen;
inline bool& NetworkFormOpen = ListEditing.networkFormOpen;
inline ListPositions& ListPosition = ListEditing.position;

// Most links the point can hold.
inline constexpr int kLinkLimit = 10;

// zone:net/node.point followed by "@" and the network's domain (nothing for
// NetId 0 or a blank domain, "@ERROR" for a NetId no network has).
std::string AddressWithDomain(int netId, int zone, int net, int node, int point);
// "<default>" for id 0; else the address text of the link (kind != 0) or AKA
// (kind 0) with that identification (a missing one ends the program).
std::string LinkOrAkaText(int kind, int id);

// With "@" in the text: the network of the domain behind it (NetIdOfDomain,
// zone from the start of the text), the text cut before the "@"; -1 when the
// user wants to edit the address again (the text then stays as it is).
// Without "@": 0, the text unchanged.
int NetIdOfAddressText(std::string& text);
// NetId of the first network with this domain (32 characters, case counts);
// otherwise the "Unbekannte Domain" question: a new network, one picked from
// the list, or -1 to edit the address again.
int16_t NetIdOfDomain(std::string_view domain, int16_t zone);
// LinkId (kind != 0) or AkaId (kind 0) of the first record with the typed
// address; 0 when none has it or the text is empty.
int FindByAddressText(int kind, std::string_view text);

// List screens: the identification of the chosen record, or -1. position is
// the selected line, handed back as the user left it.
int AkaList(int& position);
int LinkList(int& position);
int NetworkList(int& position);

// Edit forms: the record with that identification, or a new one when none has
// it. A non-empty start text is the first content of the AKA address field; a
// non-empty domain presets a new network's domain and its zone range.
void AkaForm(int akaId, std::string_view startText);
void LinkForm(int linkId);
void NetworkForm(int netId, std::string_view domain, int zone);

// The menu actions "Links", "AKAs" and "Netze": the list and the form of
// every chosen record until the list is left.
void RunLinkMenu();
void RunAkaMenu();
void RunNetworkMenu();

// The refusals of this module that a form field or a delete checks: empty
// when the value may stay, else the text of the window that refuses it.
// A routing text whose patterns the routing table would reject, together
// with the other links' texts (that of link index `own`, 0-based, replaced).
std::string RoutingTextProblem(std::string_view text, size_t own);
// What still names the record at that place (0-based) of its list.
std::string LinkInUse(size_t index);
std::string AkaInUse(size_t index);
std::string NetworkInUse(size_t index);

// The address field of the form protocol reaches the link and AKA lists
// through these (AddressHooks, installed at start-up): a record's address
// text, the record of a typed address, the list to pick from, the AKA form
// for a new AKA. link: the "L" reference of the field.
std::string AddressFieldText(bool link, int id);
int AddressFieldLookUp(bool link, std::string_view text);
int AddressFieldChoose(bool link, int startOn);
int AddressFieldNewAka(std::string_view address);

// Flags off, positions 1, nothing edited or pending.
void ResetLists();
