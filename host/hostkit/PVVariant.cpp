#include "PVVariant.h"

CPVVariant::CPVVariant() : m_pRecordset(std::make_shared<Recordset>()) {}

CPVVariant::~CPVVariant() = default;

CPVVariant& PVGetVariant()
{
    // Function-local static: constructed on first use, also from a module's static initialisers.
    static CPVVariant variant;
    return variant;
}
