// cachepolicy.h - whether loaders may write their caches.
//
// The player keeps converted files (binary models, line meshes, binary MD5
// meshes, joint-usage tables) next to the files they come from, and only
// after the source was read as the kind it should be. Inspectors load the
// same effects but never write into the folder they inspect: they switch
// cache writing off before loading. Default: on. Depends on: nothing.
#pragma once

void SetCacheWriting(bool allowed);
bool CacheWritingAllowed();
