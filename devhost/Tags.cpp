/*
 * Moves tags between the seed's JSON and st.tags, and finds and trims them there. loadTags needs
 * the users to be in st first, because it checks owners and members against them. The text it
 * returns is an error; nullopt means success. Lookup and removal match on the owner, so a call for
 * one user leaves the tags of others alone.
 */
#include "devhost/Tags.h"

#include "devhost/Fields.h"

#include <algorithm>
#include <set>

namespace devhost {

std::optional<std::string> loadTags(State& st, const Json& seed) {
    auto list = seed.find("tags");
    if (list == seed.end()) return std::nullopt;
    if (!list->is_array()) return std::string("seed.tags: not an array");
    std::set<std::string> ids;
    std::set<std::pair<std::string, std::string>> names;  // (owner, name)
    std::vector<size_t> unnamed;                          // entries without an id
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        const std::string where = "seed.tags[" + std::to_string(i) + "]";
        if (!e.is_object()) return where + ": not an object";
        Tag tag;
        tag.owner = textField(e, "owner");
        if (!st.userById(tag.owner)) return where + ".owner: unknown user";
        tag.tag_name = textField(e, "tag_name");
        if (tag.tag_name.empty()) return where + ".tag_name: required";
        if (!names.insert({tag.owner, tag.tag_name}).second)
            return where + ".tag_name: the owner has a tag of that name";
        if (auto id = e.find("tag_id"); id != e.end()) {
            // The length test comes first so that [0] and substr(1) have something to read; "T"
            // alone is refused.
            if (!id->is_string() || id->get<std::string>().size() < 2 ||
                id->get<std::string>()[0] != 'T' || !parseId(id->get<std::string>().substr(1)))
                return where + ".tag_id: want \"T\" and a number";
            tag.tag_id = id->get<std::string>();
            if (!ids.insert(tag.tag_id).second) return where + ".tag_id: duplicate";
            // max keeps a low id from pulling the counter back: after "T7" and then "T3" it is at
            // least 8.
            st.nextTagId = std::max(st.nextTagId, *parseId(tag.tag_id.substr(1)) + 1);
        } else {
            // The index is used on st.tags later. Each accepted entry appends one tag, so
            // positions agree as long as st.tags was empty on entry.
            unnamed.push_back(i);
        }
        if (auto m = e.find("members"); m != e.end()) {
            if (!m->is_array()) return where + ".members: not an array";
            for (const Json& id : *m) {
                if (!id.is_string() || !st.userById(id.get<std::string>()))
                    return where + ".members: unknown user";
                // A repeated member is skipped, not refused, and the first mention keeps its
                // place.
                if (std::find(tag.members.begin(), tag.members.end(), id.get<std::string>()) ==
                    tag.members.end())
                    tag.members.push_back(id.get<std::string>());
            }
        }
        st.tags.push_back(std::move(tag));
    }
    // Ids the seed left out come after every id it gave, so none repeats.
    for (size_t i : unnamed) st.tags[i].tag_id = "T" + std::to_string(st.nextTagId++);
    return std::nullopt;
}

void dumpTags(const State& st, Json& seed) {
    // Starting from an array makes an empty list dump as [], which loadTags accepts; null would be
    // refused.
    Json list = Json::array();
    for (const Tag& t : st.tags)
        list.push_back(Json{{"owner", t.owner},
                            {"tag_id", t.tag_id},
                            {"tag_name", t.tag_name},
                            {"members", t.members}});
    seed["tags"] = std::move(list);
}

// The pointer leads into st.tags, so do not keep it across a change that adds or removes tags.
Tag* ownTag(State& st, const std::string& owner, const std::string& tagId) {
    for (Tag& t : st.tags)
        if (t.owner == owner && t.tag_id == tagId) return &t;
    return nullptr;
}

void dropFromTags(State& st, const std::string& owner, const std::string& friendId) {
    for (Tag& t : st.tags)
        if (t.owner == owner) std::erase(t.members, friendId);
}

}  // namespace devhost
