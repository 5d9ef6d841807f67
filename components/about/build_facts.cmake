# Gathers the build's facts for the About record, at build time (cmake -P), into a JSON file
# and a C++ file that carries it. Run on every build so the commit and build time are current.
#
#   cmake -DSOURCE_DIR=<tree> -DJSON_OUT=<file.json> [-DCPP_OUT=<file.cpp>] -DVERSION=0.8.0
#         [-DRELEASE_BATCH=19] -DTARGET=<triple> -DPROFILE=<release|debug> -P build_facts.cmake
#
# The commit facts come from git; a source tree without git (an unpacked archive) may carry
# them in .release-commit (three lines: commit, ISO commit time, commit count). When neither
# answers, gitState says "git failed: " and why, and the commit facts are empty.

set(commit "")
set(commit_date "")
set(count "")
set(modified false)

execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel
  RESULT_VARIABLE not_git OUTPUT_VARIABLE top ERROR_VARIABLE git_error
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT not_git)
  file(REAL_PATH "${SOURCE_DIR}" source_real)
  file(REAL_PATH "${top}" top_real)
  if(NOT source_real STREQUAL top_real)
    # A tree unpacked inside some other repository must not report that one's commit.
    set(not_git 1)
    set(git_error "the source folder is not the top of a git work tree")
  endif()
endif()

if(NOT not_git)
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    RESULT_VARIABLE failed OUTPUT_VARIABLE commit ERROR_VARIABLE git_error
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    set(not_git 1)
    set(commit "")
  endif()
endif()

if(NOT not_git)
  execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%cI
    OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-list --count HEAD
    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(changes)
    set(modified true)
    set(git_state "modified, from git")
  else()
    set(git_state "clean, from git")
  endif()
elseif(EXISTS "${SOURCE_DIR}/.release-commit")
  file(STRINGS "${SOURCE_DIR}/.release-commit" recorded LIMIT_COUNT 3)
  list(LENGTH recorded n)
  if(n GREATER_EQUAL 1)
    list(GET recorded 0 commit)
  endif()
  if(n GREATER_EQUAL 2)
    list(GET recorded 1 commit_date)
  endif()
  if(n GREATER_EQUAL 3)
    list(GET recorded 2 count)
  endif()
  set(git_state "clean, from .release-commit")
else()
  if(NOT git_error)
    set(git_error "no commit could be read")
  endif()
  string(REGEX REPLACE "[\r\n]+" " " git_error "${git_error}")
  set(git_state "git failed: ${git_error}")
endif()

if(NOT count MATCHES "^[0-9]+$")
  set(count "")
endif()

set(release "")
if(RELEASE_BATCH)
  set(release "${VERSION}-r${RELEASE_BATCH}")
endif()
string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)

set(facts "{}")
foreach(pair "suiteVersion;VERSION" "release;release" "build;count" "commit;commit"
             "commitDate;commit_date" "gitState;git_state" "built;built" "target;TARGET"
             "profile;PROFILE")
  list(GET pair 0 member)
  list(GET pair 1 variable)
  string(REPLACE "\\" "\\\\" escaped "${${variable}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  string(REGEX REPLACE "[\t\r\n]" " " escaped "${escaped}")
  string(JSON facts SET "${facts}" ${member} "\"${escaped}\"")
endforeach()
string(JSON facts SET "${facts}" modified ${modified})

# Unchanged facts keep the earlier file and its build time, so a build with nothing new does
# not recompile and relink everything that carries the record.
if(EXISTS "${JSON_OUT}" AND (NOT CPP_OUT OR EXISTS "${CPP_OUT}"))
  file(READ "${JSON_OUT}" previous)
  string(JSON previous_built ERROR_VARIABLE unreadable GET "${previous}" built)
  if(NOT unreadable)
    string(JSON same_facts SET "${facts}" built "\"${previous_built}\"")
    string(JSON unchanged EQUAL "${same_facts}" "${previous}")
    if(unchanged)
      return()
    endif()
  endif()
endif()

file(WRITE "${JSON_OUT}" "${facts}\n")
if(CPP_OUT)
  file(WRITE "${CPP_OUT}.new"
    "// Generated at build time by components/about/build_facts.cmake.\n"
    "namespace about {\nconst char* build_facts_json() {\n  return R\"EVRINFACTS(${facts})EVRINFACTS\";\n}\n}  // namespace about\n")
  file(COPY_FILE "${CPP_OUT}.new" "${CPP_OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${CPP_OUT}.new")
endif()
