// The host's shared state: its connection, the one shared recordset and the currency choice.
// Implemented in host/hostkit/PVVariant.cpp.
#pragma once

#include "hostkit_export.h"

#include "Database.h"

#include <QString>
#include <cstdint>

class HOSTKIT_EXPORT CPVVariant {
public:
    CPVVariant();
    virtual ~CPVVariant();
    CPVVariant(const CPVVariant&) = delete;
    CPVVariant& operator=(const CPVVariant&) = delete;

    QString m_strReserved1;
    QString m_strReserved2;
    ConnectionPtr m_pConnection;
    RecordsetPtr m_pRecordset;
    std::int32_t m_nCurrID = -1;  // below 1: none chosen
    bool m_bOneCurrency = false;
};

// The one shared state of the process (safe to call during static initialisation).
HOSTKIT_EXPORT CPVVariant& PVGetVariant();
