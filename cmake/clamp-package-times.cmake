# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files, before they are
# packed: with SOURCE_DATE_EPOCH set, no file or directory is dated later
# than it, so that the archives of two builds hold the same times.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not \"${epoch}\"")
endif()
execute_process(
  COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -newermt "@${epoch}"
          -exec touch --no-dereference --date "@${epoch}" {} +
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not date the staged files of the package")
endif()
