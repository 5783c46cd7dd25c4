#include "BaseDataNotice.h"

#include <map>
#include <vector>

namespace {
struct Listeners {
    int next = 1;
    std::map<int, std::function<void()>> byToken;  // ordered by token: registration order
};

Listeners& TheListeners()
{
    static Listeners listeners;
    return listeners;
}
}  // namespace

BaseDataListener::BaseDataListener(std::function<void()> onChanged)
{
    Listeners& l = TheListeners();
    m_token = l.next++;
    l.byToken.emplace(m_token, std::move(onChanged));
}

BaseDataListener::~BaseDataListener() { TheListeners().byToken.erase(m_token); }

void PVNotifyBaseDataChanged()
{
    Listeners& l = TheListeners();
    std::vector<int> tokens;
    tokens.reserve(l.byToken.size());
    for (const auto& [token, fn] : l.byToken)
        tokens.push_back(token);
    for (int token : tokens) {
        // Looked up afresh: an earlier listener may have destroyed this one's module.
        const auto it = l.byToken.find(token);
        if (it == l.byToken.end())
            continue;
        const std::function<void()> fn = it->second;  // a copy: the entry may go while it runs
        fn();
    }
}

int PVBaseDataListenerCount() { return int(TheListeners().byToken.size()); }
