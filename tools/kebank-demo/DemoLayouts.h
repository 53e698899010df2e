// Record layouts of the payroll tables that the demo writes, in file order,
// as the payroll product keeps them (numbers with the widths and decimals
// that its tables carry).
#pragma once

#include <vector>

#include "platform/xbase/DbfTypes.h"

namespace kebank::demo::layouts {

using Layout = std::vector<xbase::FieldDef>;

const Layout& spis();      // SPIS.DBF, 78 fields
const Layout& extSpis();   // EXT_SPIS.DBF
const Layout& ank();       // ANK.DBF
const Layout& shop();      // SHOP.DBF
const Layout& sprYder();   // SPR_YDER.DBF
const Layout& bik();       // BIK.DBF
const Layout& firma();     // FIRMA.DBF, 37 fields
const Layout& yder();      // YDER.DBF, 24 fields
const Layout& nach();      // NACH.DBF, the accruals that the stand-in payroll library reads

}  // namespace kebank::demo::layouts
