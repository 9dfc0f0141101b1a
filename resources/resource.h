// Resource ids of the program's own resources.
#pragma once

#define IDS_APP_NAME            1
#define IDS_APP_NAME_FULL       2
