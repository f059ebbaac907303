#include "tcplistener.h"
