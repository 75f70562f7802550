#include "report/report_source.h"
