#include "tools/catalogue/json_document.h"

#include <cstdint>

namespace catalogue {
namespace {

const char kSameAsMember[] = "SameAs";
const char kWrittenMember[] = "written";
const char kCollectionSameAsMember[] = "sameAs";

constexpr const auto& kJsonOrder = kShownOrder;

const char* TypeName(const nlohmann::json& value) {
    if (value.is_number_float()) return "a number with a fraction";
    if (value.is_number()) return "a number";
    return value.type_name();
}

bool TextFrom(const nlohmann::json& value, const std::string& where, WideString& out, std::string& error) {
    if (!value.is_string()) {
        error = where + ": expected a string, found " + TypeName(value);
        return false;
    }
    if (!Utf8ToWide(value.get<std::string>(), out)) {
        error = where + ": not valid UTF-8";
        return false;
    }
    return true;
}

bool NumberFrom(const nlohmann::json& value, const std::string& where, LONG& out, std::string& error) {
    if (!value.is_number_integer()) {
        error = where + ": expected an integer, found " + TypeName(value);
        return false;
    }
    if (value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)
                                   : (value.get<std::int64_t>() > INT32_MAX || value.get<std::int64_t>() < INT32_MIN)) {
        error = where + ": " + value.dump() + " does not fit a signed 32-bit integer";
        return false;
    }
    out = static_cast<LONG>(value.get<std::int64_t>());
    return true;
}

std::string Escaped(const std::string& key) {
    // JSON pointer escapes: "~" as "~0", "/" as "~1".
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

bool WrittenFrom(const nlohmann::json& value, const std::string& where, WrittenForms& written, std::string& error) {
    if (!value.is_object()) {
        error = where + ": expected an object, found " + TypeName(value);
        return false;
    }
    for (const auto& member : value.items()) {
        const EntryKey* known = nullptr;
        for (const EntryKey& key : kEntryKeys) {
            if (member.key() == KeyName(key)) known = &key;
        }
        if (!known) {
            error = where + "/" + Escaped(member.key()) + ": unknown key";
            return false;
        }
        if (!member.value().is_string()) {
            error = where + "/" + member.key() + ": expected a string (the value as the file writes it), found " +
                    TypeName(member.value());
            return false;
        }
        written.keys.emplace_back(*known, member.value().get<std::string>());
    }
    return true;
}

}  // namespace

std::string EntryPointer(size_t index, EntryKey key) {
    return "/entries/" + std::to_string(index) + "/" + KeyName(key);
}

nlohmann::ordered_json EntryToJson(const EntryValues& entry, const WrittenForms* written) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (EntryKey key : kJsonOrder) {
        if (IsTextKey(key)) out[KeyName(key)] = WideToUtf8(TextOf(entry, key));
        else out[KeyName(key)] = NumberOf(entry, key);
    }
    if (written && written->hasSameAs) out[kSameAsMember] = written->sameAs;
    if (written && !written->keys.empty()) {
        nlohmann::ordered_json forms = nlohmann::ordered_json::object();
        for (EntryKey key : kJsonOrder) {
            for (const auto& [k, text] : written->keys) {
                if (k == key) forms[KeyName(key)] = text;
            }
        }
        out[kWrittenMember] = forms;
    }
    return out;
}

nlohmann::ordered_json CollectionToJson(const CollectionValues& collection) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = WideToUtf8(collection.name);
    if (collection.hasSameAs) out[kCollectionSameAsMember] = collection.sameAs;
    out["entries"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < collection.entries.size(); ++i) {
        out["entries"].push_back(
            EntryToJson(collection.entries[i], i < collection.written.size() ? &collection.written[i] : nullptr));
    }
    return out;
}

bool CollectionFromJson(const nlohmann::json& document, CollectionValues& collection, bool& hasName,
                        std::string& error) {
    collection = CollectionValues();
    hasName = false;
    if (!document.is_object()) {
        error = std::string("(document root): expected an object, found ") + TypeName(document);
        return false;
    }
    for (const auto& item : document.items()) {
        if (item.key() != "name" && item.key() != "entries" && item.key() != kCollectionSameAsMember) {
            error = "/" + Escaped(item.key()) + ": unknown member (expected \"name\", \"sameAs\" and \"entries\")";
            return false;
        }
    }
    if (document.contains(kCollectionSameAsMember)) {
        const nlohmann::json& value = document[kCollectionSameAsMember];
        if (!value.is_string()) {
            error = std::string("/sameAs: expected a string, found ") + TypeName(value);
            return false;
        }
        collection.sameAs = value.get<std::string>();
        collection.hasSameAs = true;
    }
    if (document.contains("name")) {
        if (!TextFrom(document["name"], "/name", collection.name, error)) return false;
        hasName = true;
    }
    if (!document.contains("entries")) {
        error = "/entries: missing (an array of entries is required)";
        return false;
    }
    const nlohmann::json& entries = document["entries"];
    if (!entries.is_array()) {
        error = std::string("/entries: expected an array, found ") + TypeName(entries);
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const nlohmann::json& item = entries[i];
        const std::string where = "/entries/" + std::to_string(i);
        if (!item.is_object()) {
            error = where + ": expected an object, found " + TypeName(item);
            return false;
        }
        EntryValues entry;
        WrittenForms written;
        for (const auto& member : item.items()) {
            if (member.key() == kSameAsMember) {
                if (!member.value().is_string()) {
                    error = where + "/SameAs: expected a string, found " + TypeName(member.value());
                    return false;
                }
                written.sameAs = member.value().get<std::string>();
                written.hasSameAs = true;
                continue;
            }
            if (member.key() == kWrittenMember) {
                if (!WrittenFrom(member.value(), where + "/" + kWrittenMember, written, error)) return false;
                continue;
            }
            bool known = false;
            for (EntryKey key : kEntryKeys) {
                if (member.key() != KeyName(key)) continue;
                known = true;
                const std::string place = where + "/" + KeyName(key);
                const bool ok = IsTextKey(key) ? TextFrom(member.value(), place, TextOf(entry, key), error)
                                               : NumberFrom(member.value(), place, NumberOf(entry, key), error);
                if (!ok) return false;
            }
            if (!known) {
                error = where + "/" + Escaped(member.key()) +
                        ": unknown key (entries have " + KeyList() + ", SameAs and written)";
                return false;
            }
        }
        collection.entries.push_back(std::move(entry));
        collection.written.push_back(std::move(written));
    }
    return true;
}

}  // namespace catalogue
