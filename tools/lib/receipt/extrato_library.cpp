// libtavsat-extrato: the C interface of the receipt, and nothing else visible.
#include "tavsat_extrato.h"
