#pragma once

// How many reloads have filled both banners in this run of the program; the
// promotion prelude fills them while it is below 1. Shared by the process.
extern int bannerLoadCount;
