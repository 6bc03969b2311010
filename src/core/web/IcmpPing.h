#pragma once
// One ICMP echo for the diagnostics.
#include <string>

// The echo time in milliseconds to a dotted IPv4 address, or 1000 for no answer: an empty text, a text that
// is not an IPv4 address (host names are not resolved), no ICMP socket, or no reply within 1000 ms.
int IcmpPing(const std::string& address);
