// The host tells the open modules that the user changed accounts, currencies or categories,
// so that each refreshes what it lists. Implemented in host/hostkit/BaseDataNotice.cpp.
#pragma once

#include "hostkit_export.h"

#include <functional>

// Registers a listener for as long as it lives; a module keeps one as a member, so a destroyed
// module is never told. Not copyable: the registration belongs to one owner.
class HOSTKIT_EXPORT BaseDataListener {
public:
    explicit BaseDataListener(std::function<void()> onChanged);
    ~BaseDataListener();
    BaseDataListener(const BaseDataListener&) = delete;
    BaseDataListener& operator=(const BaseDataListener&) = delete;

private:
    int m_token;
};

// Calls every registered listener in the order they registered. A listener that is removed
// while the notice runs (its module destroyed by an earlier listener) is not called.
HOSTKIT_EXPORT void PVNotifyBaseDataChanged();
// How many listeners are registered (for the host's checks).
HOSTKIT_EXPORT int PVBaseDataListenerCount();
