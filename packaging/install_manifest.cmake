# Run by `cmake --install` (included from the install script): keeps, under
# the prefix, the list of what the install put there, so that
# scripts/uninstall.sh can remove it with no build tree at hand. The list
# holds paths relative to the prefix, one a line: the files, then the folders
# the install made, deepest first, each ending in "/": those under the
# prefix, then the prefix itself and the folders above it (under DESTDIR)
# that it made, as "./", "./../" and so on. Installing again over an earlier
# install keeps the earlier list's entries too. Limits: a file an earlier
# version installed and this one does not is removed only while the list
# still names it; folders that existed before the first install are never
# listed.

set(CORVALA_ROOT "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(CORVALA_NEW_FOLDERS "")
# Included before any rule installs a file, so the prefix's own folders that
# are missing now are the ones this install makes.
set(CORVALA_PREFIX_FOLDERS "")
set(folder "${CMAKE_INSTALL_PREFIX}")
set(up ".")
while(NOT folder STREQUAL "/" AND NOT folder STREQUAL "")
    if(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
        list(APPEND CORVALA_PREFIX_FOLDERS "${up}/")
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
    string(APPEND up "/..")
endwhile()

# Notes the folders of `destination` (relative to the prefix) that do not
# exist yet; called before the rule that installs there.
function(corvala_note_folders destination)
    set(folder "${destination}")
    set(new "${CORVALA_NEW_FOLDERS}")
    while(NOT folder STREQUAL "" AND NOT folder STREQUAL ".")
        if(NOT IS_DIRECTORY "${CORVALA_ROOT}/${folder}")
            list(APPEND new "${folder}/")
        endif()
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    set(CORVALA_NEW_FOLDERS "${new}" PARENT_SCOPE)
endfunction()

# Writes the list to `manifest` (relative to the prefix), after every other
# install rule has run.
function(corvala_write_manifest manifest)
    get_filename_component(folder "${manifest}" DIRECTORY)
    corvala_note_folders("${folder}")
    set(files "${manifest}")
    # CMake lists each installed file as the prefix, "/", and the path.
    string(LENGTH "${CMAKE_INSTALL_PREFIX}/" skip)
    foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        string(SUBSTRING "${path}" ${skip} -1 path)
        list(APPEND files "${path}")
    endforeach()
    set(folders "${CORVALA_NEW_FOLDERS}")
    set(above "${CORVALA_PREFIX_FOLDERS}")
    if(EXISTS "${CORVALA_ROOT}/${manifest}")
        file(STRINGS "${CORVALA_ROOT}/${manifest}" earlier)
        foreach(path IN LISTS earlier)
            if(path MATCHES "^[.]/")
                list(APPEND above "${path}")
            elseif(path MATCHES "/$")
                list(APPEND folders "${path}")
            else()
                list(APPEND files "${path}")
            endif()
        endforeach()
    endif()
    list(REMOVE_DUPLICATES files)
    list(SORT files)
    list(REMOVE_DUPLICATES folders)
    # Reverse order puts every folder after the folders inside it.
    list(SORT folders)
    list(REVERSE folders)
    # "./" before "./../": the prefix, then each folder above it.
    list(REMOVE_DUPLICATES above)
    list(SORT above)
    list(APPEND files ${folders} ${above})
    string(REPLACE ";" "\n" text "${files}")
    message(STATUS "Installing: ${CORVALA_ROOT}/${manifest}")
    file(WRITE "${CORVALA_ROOT}/${manifest}" "${text}\n")
endfunction()
