// Resource ids of the product's images: the logo, the splash and the about box.
#pragma once

#define IDB_LOGO                    157     // PNG: the product logo, kept for the whole run
#define IDB_SPLASH                  159     // PNG: the start-up splash
#define IDB_SPLASH_LOCALE1          181     // PNG: the splash for user-interface locale 1
#define IDB_ABOUT                   167     // bitmap: the about box
