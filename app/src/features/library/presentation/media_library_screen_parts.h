#pragma once

// What the source files of MediaLibraryScreen share. media_library_screen.cpp builds the page from
// the providers and opens, favours and downloads titles; media_library_screen_search.cpp keeps the
// visible catalogue, its categories and order, the search and the paging; media_library_screen_layout.cpp
// makes and updates the data layout (top bar, categories, results and discovery lists).

#include "features/library/presentation/media_library_screen.h"

#include <QLoggingCategory>

namespace kestro {

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

inline MediaItemType mediaTypeOf(LibrarySection section)
{
    return section == LibrarySection::series ? MediaItemType::series : MediaItemType::movie;
}

inline int sectionIndexOf(LibrarySection section)
{
    return section == LibrarySection::series ? 2 : 1;
}

} // namespace kestro
