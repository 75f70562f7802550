#include "report/report_figures.h"
