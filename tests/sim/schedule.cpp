// Schedules: a run takes its prefix's choices, then the smooth answer; the
// next schedule in depth-first order is the last run's choices cut after a
// decision that has an option left, and that option taken.

#include <sstream>

#include "world.h"

namespace sim {

int Schedule::choose(int count, const char *what)
{
    const std::size_t at = made.size();
    const int choice = at < prefix.size() && prefix[at] < count ? prefix[at] : 0;
    made.push_back(choice);
    counts.push_back(count);
    names.emplace_back(what);
    return choice;
}

bool Schedule::next(int deviations)
{
    int used = 0;
    for (const int choice : made)
        used += choice != 0;
    for (std::size_t i = made.size(); i-- > 0;) {
        used -= made[i] != 0;
        if (made[i] + 1 < counts[i] && used + 1 <= deviations) {
            prefix.assign(made.begin(), made.begin() + static_cast<long>(i));
            prefix.push_back(made[i] + 1);
            made.clear();
            counts.clear();
            names.clear();
            return true;
        }
    }
    return false;
}

std::string Schedule::text() const
{
    std::ostringstream out;
    for (std::size_t i = 0; i < made.size(); ++i)
        out << (i ? "." : "") << made[i];
    return out.str();
}

std::string Schedule::story() const
{
    std::ostringstream out;
    for (std::size_t i = 0; i < made.size(); ++i)
        out << "  " << i << ": " << names[i] << ": option " << made[i] << " of " << counts[i] << "\n";
    return out.str();
}

} // namespace sim
