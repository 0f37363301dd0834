# The check of QML imports against the layers: what a layer's QML may import and what stops the build.
#   cmake -DCHECK=<check_qml_imports.cmake> -DWORK=<folder> -P qml_import_check_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")
# Each case: a name, whether the check passes, and the file's text ("\n" between lines).
set(cases
    "own and lower modules|pass|import QtQuick\nimport QtQuick.Layouts\nimport Kestrelink.Transfer\nimport Kestrelink.Controls as C\nItem {}"
    "a module above|fail|import QtQuick\nimport Kestrelink.Pairing\nItem {}"
    "a module above, aliased|fail|import Kestrelink.Home as H\nItem {}"
    "a module above after a Qt import on one line|fail|import QtQuick\\\\; import Kestrelink.Home\nItem {}"
    "a folder by its path|fail|import \"qrc:/Kestrelink/Home\"\nItem {}"
    "the app's own module|fail|import Kestrelink\nItem {}"
    "a word that only starts like a module|pass|import QtQuick\n// import Kestrelink.Home is not for this file\nItem {}")
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 expected)
    list(GET parts 2 text)
    string(REPLACE "\\n" "\n" text "${text}")
    string(REPLACE "\\\\;" ";" text "${text}")
    set(qml "${WORK}/Case${index}.qml")
    file(WRITE "${qml}" "${text}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE=Kestrelink.Transfer
                            "-DALLOWED=Kestrelink.Transfer|Kestrelink.Controls" "-DFILES=${qml}"
                            "-DSTAMP=${WORK}/Case${index}.stamp" -P "${CHECK}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(result EQUAL 0)
        set(outcome pass)
    else()
        set(outcome fail)
    endif()
    if(NOT outcome STREQUAL expected)
        string(APPEND failures "${name}: expected ${expected}, got ${outcome}\n${errors}\n")
    elseif(outcome STREQUAL fail AND NOT errors MATCHES "Case${index}\\.qml")
        string(APPEND failures "${name}: the failure does not name the file\n${errors}\n")
    endif()
    math(EXPR index "${index} + 1")
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${index} cases as expected")
