// "Pollen": one exchange of mail with a link through the real mailer, binkd,
// run once as a client against that link. Velko writes binkd's configuration
// for this one poll into a private directory (the outbound as the export
// names it, the point's address towards the link, the link's host from its
// phone field and its session password, the inbound), runs binkd without the
// terminal, shows its log in a window as it comes and removes the directory
// again. Velko never touches the outbound itself: what binkd did not finish
// stays there under binkd's own rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How long a poll may take. The limit can be shortened through the
// environment variable VELKO_POLL_SECONDS (the tests do), never lengthened.
struct PollLimitsRecord {
  int seconds = 120;     // then binkd is ended as by Esc
  int graceSeconds = 5;  // from the request to end until binkd is killed
};
extern PollLimitsRecord PollLimits;

// Everything binkd's configuration holds, each value checked.
struct PollPlan {
  std::string domain;        // binkd's domain of the link's network
  std::string outbound;      // host path of the outbound directory of the default zone
  int defaultZone = 0;       // the zone without a zone directory (that of link 1)
  std::string pointAddress;  // the point's address towards the link, with @domain
  std::string linkAddress;   // the link's address, with @domain
  std::string host;          // "host:port"
  std::string password;      // session password, "" none
  std::string inbound;       // host path where received files go
  std::string logPath;       // binkd's log in the private directory
  std::string systemName, sysopName;
};

// The binkd host of a link's phone field: "host" or "host:port" (an IPv6
// address in brackets), port 24554 when none; into host as "host:port".
// False when the field holds no host name or address (empty, a telephone
// number of digits and dashes, other characters, a bad port).
bool LinkHost(std::string_view phone, std::string& host);

// Whether a text may go into binkd's configuration: no line break or other
// control byte, no quote and no "#".
bool ConfigValueSafe(std::string_view text);

// Fills the plan for the link at index (0-based) of Config.Links, its log in
// privateDir. "" when it can be polled; otherwise the text of the notice
// (lines separated by "|") that says what to mend. A session password is
// never part of such a text.
std::string MakePollPlan(size_t index, const std::string& privateDir, PollPlan& plan);

// The text of binkd's configuration for the plan: every value quoted, no
// listening, one node.
std::string BinkdConfigText(const PollPlan& plan);

// What binkd's log told so far.
struct PollTally {
  int sent = 0, received = 0;  // files
  int64_t sentBytes = 0, receivedBytes = 0;
  bool sessionDone = false;  // a session ended with "OK"
  bool sessionFailed = false;
  std::string failure;    // the first reason the log gave, German
  std::string lastError;  // the last error line, as binkd wrote it
};
// One line of binkd's log (without its line end): updates the tally and
// returns what the window shows of it, "" for lines it leaves out.
std::string TakeBinkdLogLine(std::string_view line, PollTally& tally);

// Why the poll failed, "" when it did not: ended by the user or the time
// limit, or from the tally and binkd's exit status (-1: ended by a signal).
std::string PollFailure(const PollTally& tally, int exitCode, bool byUser, bool byLimit);

// The state of the poll in hand, for the window.
struct PollRecord {
  int window = 0;                  // SaveScreen handle, 0 while closed
  std::vector<std::string> lines;  // the log lines shown, oldest first
  PollTally tally;
  std::string title;  // the link and its host
};
extern PollRecord Poll;
void ResetPoll();  // the record and the limits

// The menu action "Pollen".
void PollMail();
