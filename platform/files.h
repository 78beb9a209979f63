// Whole files as bytes. Errors come back as text; nothing here exits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool read_file_bytes(const std::string &path, std::vector<uint8_t> &bytes, std::string *error);
// Writes to a temporary file next to `path` and renames it into place, so a
// failed write leaves no partial file behind.
bool write_file_bytes(const std::string &path, const std::vector<uint8_t> &bytes,
                      std::string *error);
