/*
 * Defines the shared XSync function table, which create_sync_counter fills on demand.
 */
#include "shell/x11/xsync_api.hpp"

XSyncApi xsync;
