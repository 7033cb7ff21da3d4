#include "described.h"

#include <cstdlib>

namespace recslice {

namespace {

// Whether a and b are one object: a device by its number, a file by its
// number on its volume. A volume that gives no serial number (0) leaves
// the question open where neither gives one; where only one does not (a
// stream wine passes on from its host), the number alone answers.
enum class Match { no, yes, maybe };
Match match(const ObjectId &a, const ObjectId &b)
{
    if (a.device != b.device || a.number[0] != b.number[0] || a.number[1] != b.number[1])
        return Match::no;
    if (a.volume == b.volume)
        return a.volume == 0 && !a.device ? Match::maybe : Match::yes;
    return !a.device && (a.volume == 0 || b.volume == 0) ? Match::yes : Match::no;
}

} // namespace

void MountTable::clear()
{
    std::free(text);
    text = nullptr;
    size = 0;
    read = Known::not_asked;
}

ObjectIds &ObjectIds::operator=(ObjectIds &&other) noexcept
{
    if (this != &other) {
        clear();
        take(other);
    }
    return *this;
}

void ObjectIds::take(ObjectIds &other)
{
    for (std::size_t i = 0; i < InPlace; ++i)
        in_place_[i] = other.in_place_[i];
    more_ = other.more_;
    count_ = other.count_;
    room_ = other.room_;
    lost_ = other.lost_;
    other.more_ = nullptr;
    other.count_ = other.room_ = 0;
    other.lost_ = false;
}

bool ObjectIds::add(const ObjectId &id)
{
    if (holds(id))
        return false;
    if (count_ >= InPlace) {
        const std::size_t at = count_ - InPlace;
        if (at == room_) {
            const std::size_t room = room_ == 0 ? 16 : 2 * room_;
            void *const grown = std::realloc(more_, room * sizeof *more_);
            if (!grown) {
                lost_ = true;
                return false;
            }
            more_ = static_cast<ObjectId *>(grown);
            room_ = room;
        }
        more_[at] = id;
    } else {
        in_place_[count_] = id;
    }
    ++count_;
    return true;
}

bool ObjectIds::holds(const ObjectId &id) const
{
    for (std::size_t i = 0; i < count_; ++i)
        if (match((*this)[i], id) == Match::yes)
            return true;
    return false;
}

bool ObjectIds::may_hold(const ObjectId &id) const
{
    for (std::size_t i = 0; i < count_; ++i)
        if (match((*this)[i], id) == Match::maybe)
            return true;
    return false;
}

void ObjectIds::clear()
{
    std::free(more_);
    more_ = nullptr;
    count_ = room_ = 0;
    lost_ = false;
}

} // namespace recslice
