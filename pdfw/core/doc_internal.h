// The whole writer core as the layers above it see it: the context and
// each concern's calls. Files that need only some include those headers.
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/core/data_source.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/finish.h"
#include "pdfw/core/format.h"
#include "pdfw/core/md5.h"
#include "pdfw/core/output.h"
#include "pdfw/core/pages.h"
#include "pdfw/core/resources.h"
#include "pdfw/core/strings.h"
