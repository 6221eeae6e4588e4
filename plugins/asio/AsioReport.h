#pragma once
// The driver report of the properties window: the server's channels, latencies, buffer sizes and
// rates as plain text lines. With no client (the server cannot be reached) the text ends after
// "Features:".
#include "platform/audio/jack/JackClient.h"

#include <string>

std::string DriverReport(const std::string& serverName, const JackClient* client);

// Copies text into a buffer of `size` characters, cut to fit with its terminator.
void CopyReport(const std::string& text, char* buffer, int size);
