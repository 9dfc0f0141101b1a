// Ids of the Explorer window: its title and texts.
#pragma once

#define IDS_EXPLORER_TITLE 16528
