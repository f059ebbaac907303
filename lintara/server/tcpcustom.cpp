#include "tcpcustom.h"
