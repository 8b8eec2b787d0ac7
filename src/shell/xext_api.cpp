/*
 * Defines the shared XSync function table, which must be loaded before use.
 */
#include "shell/xext_api.hpp"

XSyncApi xsync;
