// Outbound names: where the packet for an address lies, by the convention of
// the configured mailer (MailerType). The name is the DOS path without the
// extension; the file layer adds "QXT" (MailerType 1) or "OUT".
//
// MailerType 1 (the companion's mailer): base-31 name of zone (2 digits), net
// and node (3 digits each), no zone or point directories.
// MailerType 2, 3 and 4 (BinkleyTerm-style outbound): net and node as eight
// hexadecimal digits; an address outside the zone of the first link lies in
// the zone directory "OUTGOING.zzz"; a point's packet lies in the node's
// ".pnt" directory and is named by the point in eight hexadecimal digits.
// These names are written in lower case: Linux mailers scan for lower-case
// names, and below the outbound directory the file layer takes them exactly
// (OutboundExactFrom), so that a companion's name in upper case is never
// written into.
#pragma once

#include <string>

// Why an address gets no outbound name. Each refusal keeps the address from
// sharing a file name with another node's packet.
enum OutboundResult : int {
  kOutboundOk = 0,
  kOutboundNegative = 1,   // a negative zone, net, node or point
  kOutboundZoneRange = 2,  // zone below 1 or above 4095
  kOutboundTooLarge = 3,   // a number beyond what its digits can hold
};

// Composes the outbound name of the address into name; on a refusal name is
// left empty. A MailerType outside 1 to 4 ends the program.
OutboundResult MakeOutboundName(int zone, int net, int node, int point, std::string& name);

// The outbound name of the address. A MailerType outside 1 to 4, or an
// address that the naming cannot hold, ends the program.
std::string OutboundName(int zone, int net, int node, int point);

// Fatal line for an address that the naming cannot hold.
std::string OutboundRefusalLine(OutboundResult result, int zone, int net, int node, int point);
