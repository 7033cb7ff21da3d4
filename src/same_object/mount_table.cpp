#include "mount_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace recslice {

namespace {

bool is_octal(char c)
{
    return c >= '0' && c <= '7';
}

// Whether text holds an octal escape: a backslash and three octal digits,
// the first no more than 3.
bool octal_escape(const char *text)
{
    return text[0] == '\\' && text[1] >= '0' && text[1] <= '3' && is_octal(text[2]) && is_octal(text[3]);
}

char octal_value(const char *text)
{
    return static_cast<char>((text[1] - '0') * 64 + (text[2] - '0') * 8 + (text[3] - '0'));
}

// Reads the next byte of an option's value at at, undoing an octal
// escape, and moves at past it; false at the comma that ends the option,
// or at the end. An escaped comma is a byte of the value.
bool option_byte(const char *&at, char &c)
{
    if (*at == '\0' || *at == ',')
        return false;
    if (octal_escape(at)) {
        c = octal_value(at);
        at += 4;
    } else {
        c = *at++;
    }
    return true;
}

// Where the option at at ends: its comma, or the end of the list.
const char *option_end(const char *at)
{
    const char *end = std::strchr(at, ',');
    return end ? end : at + std::strlen(at);
}

// The value of the option at at where it is name=value, else null. Names
// hold no escapes.
const char *value_of(const char *at, const char *name)
{
    const std::size_t n = std::strlen(name);
    return std::strncmp(at, name, n) == 0 && at[n] == '=' ? at + n + 1 : nullptr;
}

// What an option's value is: plain text, an overlay's path, or one layer
// of an overlay's list of them.
enum class Value { plain, overlay_path, overlay_layer };

// Copies a value from at, undoing the kernel's escapes and, for an
// overlay's, the overlay's own (a backslash takes the next byte as it
// is), up to its end, or for a layer to the ':' that ends it ("::" too).
// at moves past what was read; false where it would not fit.
bool copy_value(const char *&at, char *out, std::size_t size, Value kind)
{
    const bool overlay = kind != Value::plain, list = kind == Value::overlay_layer;
    std::size_t n = 0;
    char c = 0;
    while (option_byte(at, c)) {
        if (list && c == ':') {
            // "::" ends the layers before the data-only ones: one separator.
            const char *after = at;
            char next = 0;
            if (option_byte(after, next) && next == ':')
                at = after;
            break;
        }
        if (overlay && c == '\\' && !option_byte(at, c))
            break;
        if (n + 1 >= size)
            return false;
        out[n++] = c;
    }
    out[n] = '\0';
    return true;
}

// Turns octal escapes (a backslash and three octal digits) back into
// bytes, in place.
void unescape_octal(char *text)
{
    char *to = text;
    for (const char *from = text; *from != '\0';) {
        if (octal_escape(from)) {
            *to++ = octal_value(from);
            from += 4;
        } else {
            *to++ = *from++;
        }
    }
    *to = '\0';
}

} // namespace

bool split_mount(char *line, Mount &mount)
{
    // More than enough for the optional fields the kernel writes today.
    constexpr std::size_t MaxFields = 64;
    char *field[MaxFields];
    std::size_t count = 0, dash = 0;
    for (char *at = line; count < MaxFields; ++count) {
        field[count] = at;
        char *const blank = std::strchr(at, ' ');
        if (blank)
            *blank = '\0';
        if (dash == 0 && count >= 6 && std::strcmp(at, "-") == 0)
            dash = count;
        if (!blank) {
            ++count;
            break;
        }
        at = blank + 1;
    }
    char *end = nullptr;
    if (dash == 0 || dash + 3 > count)
        return false;
    mount.id = std::strtoull(field[0], &end, 10);
    if (end == field[0] || *end != '\0' || std::sscanf(field[2], "%u:%u", &mount.major, &mount.minor) != 2)
        return false;
    const std::size_t escaped[] = {3, 4, dash + 1};
    for (const std::size_t i : escaped)
        unescape_octal(field[i]);
    mount.root = field[3];
    mount.mount_point = field[4];
    mount.type = field[dash + 1];
    mount.options = dash + 3 < count ? field[dash + 3] : "";
    return true;
}

bool OverlayLayers::find(const char *name, char *out, std::size_t size) const
{
    if (size == 0)
        return false;
    out[0] = '\0';
    // The last option of a name is the one that holds.
    bool fits = true;
    for (const char *at = options_; *at != '\0';) {
        if (const char *value = value_of(at, name))
            fits = copy_value(value, out, size, Value::overlay_path);
        at = option_end(at);
        if (*at == ',')
            ++at;
    }
    return fits;
}

bool OverlayLayers::next_lower(char *out, std::size_t size, bool &fits)
{
    fits = true;
    for (;;) {
        if (list_) {
            // The layers of a "lowerdir=" list, one at a time.
            if (*list_ != '\0' && *list_ != ',') {
                fits = copy_value(list_, out, size, Value::overlay_layer);
                if (!fits)
                    return false;
                if (out[0] != '\0')
                    return true;
                continue;
            }
            list_ = nullptr;
        }
        if (*next_ == '\0')
            return false;
        const char *const at = next_;
        next_ = option_end(at);
        if (*next_ == ',')
            ++next_;
        if (const char *value = value_of(at, "lowerdir")) {
            list_ = value;
            continue;
        }
        const char *value = value_of(at, "lowerdir+");
        if (!value)
            value = value_of(at, "datadir+");
        if (value) {
            fits = copy_value(value, out, size, Value::plain);
            return fits;
        }
    }
}

} // namespace recslice
