/*
 * Parses a whole JSON text held in memory into a tree of values. json_parse drives one Parser,
 * whose value() consumes one value at the shared offset i and calls itself for array items and
 * object members. A step that meets malformed input returns false, and that result travels
 * straight up through the callers. The tree is built in a local value, which reaches the caller
 * once the whole text has been accepted.
 */
#include "tests/support/json.h"

#include <cstdlib>

namespace {

// Both index operators return this by reference when there is nothing to find, so a chain such as
// v["a"][3]["b"] over absent parts stays valid and ends in Null.
const JsonValue kNull;

// s is a reference, so the text must outlive the parser. i is the offset of the next unread byte
// and never moves back.
struct Parser {
    const std::string &s;
    size_t i = 0;
    std::string error;

    void space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
    }
    // Keeps the first message, so an outer caller cannot hide the innermost cause. The false
    // result lets callers write return fail(...).
    bool fail(const std::string &what) {
        if (error.empty()) error = what + " at offset " + std::to_string(i);
        return false;
    }
    // compare stops at the end of the text, so a cut word such as "tru" is simply unequal. The
    // byte after the word is left to the caller: "nullx" passes here and then fails as trailing
    // text or a missing comma.
    bool literal(const char *word) {
        const std::string w = word;
        if (s.compare(i, w.size(), w) != 0) return fail("bad literal");
        i += w.size();
        return true;
    }
    // Appends the decoded bytes to out and leaves i just past the closing quote. Bytes from 0x80
    // up are copied as they are, with no UTF-8 check.
    bool string(std::string &out) {
        if (i >= s.size() || s[i] != '"') return fail("expected a string");
        ++i;
        while (i < s.size() && s[i] != '"') {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20) return fail("control byte in string");
            if (c != '\\') {
                out += char(c);
                ++i;
                continue;
            }
            if (++i >= s.size()) return fail("cut escape");
            const char e = s[i++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (i + 4 > s.size()) return fail("cut \\u escape");
                char *end = nullptr;
                const std::string hex = s.substr(i, 4);
                const long code = std::strtol(hex.c_str(), &end, 16);
                // end falls short of the fourth character when something other than a hex digit
                // cuts the number: for 00g1 it stops after two.
                if (end != hex.c_str() + 4) return fail("bad \\u escape");
                i += 4;
                // Code points below 256 stand for the byte itself (enough here).
                if (code > 0xFF) return fail("\\u escape above 0xFF");
                out += char(code);
                break;
            }
            default:
                return fail("bad escape");
            }
        }
        if (i >= s.size()) return fail("unterminated string");
        ++i;
        return true;
    }
    // v must be freshly made, because fields that do not belong to the kind found keep their
    // defaults (null and false rely on this). A first byte that fits no other branch is tried as a
    // number, so a stray letter is reported as "bad number".
    bool value(JsonValue &v, int depth) {
        // Bounds the recursion: the outermost value has depth 0, depth 64 is still accepted and 65
        // is refused.
        if (depth > 64) return fail("nested too deeply");
        space();
        if (i >= s.size()) return fail("expected a value");
        const char c = s[i];
        if (c == 'n') return literal("null");
        if (c == 't') {
            v.kind = JsonValue::Bool;
            v.boolean = true;
            return literal("true");
        }
        if (c == 'f') {
            v.kind = JsonValue::Bool;
            return literal("false");
        }
        if (c == '"') {
            v.kind = JsonValue::String;
            return string(v.text);
        }
        if (c == '[') {
            v.kind = JsonValue::Array;
            ++i;
            space();
            // The empty array must be settled before the loop, which demands a value after the
            // bracket and after each comma; [1,] therefore fails.
            if (i < s.size() && s[i] == ']') return ++i, true;
            for (;;) {
                v.items.emplace_back();
                if (!value(v.items.back(), depth + 1)) return false;
                space();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == ']') return ++i, true;
                return fail("expected , or ]");
            }
        }
        if (c == '{') {
            v.kind = JsonValue::Object;
            ++i;
            space();
            if (i < s.size() && s[i] == '}') return ++i, true;
            for (;;) {
                space();
                std::string key;
                if (!string(key)) return false;
                space();
                if (i >= s.size() || s[i] != ':') return fail("expected :");
                ++i;
                // Checked before anything is stored, so keys and members hold the same names, each
                // once.
                if (v.members.count(key)) return fail("duplicate key " + key);
                v.keys.push_back(key);
                if (!value(v.members[key], depth + 1)) return false;
                space();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == '}') return ++i, true;
                return fail("expected , or }");
            }
        }
        // A number, in JSON's own syntax.
        const size_t start = i;
        if (s[i] == '-') ++i;
        if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return fail("bad number");
        // A leading zero stands alone: in 012 the number ends after the 0, and the caller then
        // stumbles over the 1.
        if (s[i] == '0')
            ++i;
        else
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return fail("bad fraction");
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return fail("bad exponent");
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        v.kind = JsonValue::Number;
        // Just the scanned slice is converted, so forms that strtod alone would take, such as inf
        // or a leading plus, do not get this far.
        v.number = std::strtod(s.substr(start, i - start).c_str(), nullptr);
        return true;
    }
};

} // namespace

const JsonValue &JsonValue::operator[](const std::string &key) const {
    auto it = members.find(key);
    return it == members.end() ? kNull : it->second;
}

const JsonValue &JsonValue::operator[](size_t index) const {
    return index < items.size() ? items[index] : kNull;
}

// On failure out keeps its old value and error, which may be null, gets the message; on success
// error is not touched.
bool json_parse(const std::string &text, JsonValue &out, std::string *error) {
    Parser p{text, 0, {}};
    JsonValue v;
    bool ok = p.value(v, 0);
    if (ok) {
        p.space();
        if (p.i != text.size()) ok = p.fail("trailing text");
    }
    if (!ok) {
        if (error) *error = p.error;
        return false;
    }
    out = std::move(v);
    return true;
}
