#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
void set_error(std::string *error, std::string text) {
    if (error) *error = std::move(text);
}
} // namespace

bool read_file_bytes(const std::string &path, std::vector<uint8_t> &bytes, std::string *error) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        set_error(error, "cannot open '" + path + "': " + std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        set_error(error, "cannot read '" + path + "'");
        return false;
    }
    bytes = std::move(data);
    return true;
}

bool write_file_bytes(const std::string &path, const std::vector<uint8_t> &bytes,
                      std::string *error) {
    const std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        set_error(error, "cannot create '" + path + "': " + std::strerror(errno));
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(tmp.c_str());
        set_error(error, "cannot write '" + path + "'");
        return false;
    }
    return true;
}
