#pragma once
// The dataset framework in one include.
#include "vcl/db/dataset.h"
#include "vcl/db/datasource.h"
#include "vcl/db/dbconsts.h"
#include "vcl/db/dbtypes.h"
#include "vcl/db/field.h"
#include "vcl/db/fielddefs.h"
#include "vcl/db/fieldtypes.h"
