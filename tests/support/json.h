// A small JSON reader for tests that check what the tools print.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;             // Array
    std::vector<std::string> keys;            // Object, in document order
    std::map<std::string, JsonValue> members; // Object

    bool has(const std::string &key) const { return members.count(key) != 0; }
    // The member or item; a missing one is a Null value.
    const JsonValue &operator[](const std::string &key) const;
    const JsonValue &operator[](size_t index) const;
};

// Parses a whole document. On malformed text returns false and says where
// in *error; trailing text other than white space is malformed.
bool json_parse(const std::string &text, JsonValue &out, std::string *error);
