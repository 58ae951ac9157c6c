#!/bin/sh
# check-imports.sh OBJDUMP PROGRAM.exe...
# Fails when a Windows program imports a DLL that the system might load from elsewhere
# than its own folder. The loader resolves a program's imports before its first line
# runs, by the standard search order, which starts with the program's own folder: only
# the KnownDLLs (always mapped from the system folder) are safe to import there. Any
# other system DLL must be loaded on demand, after the search is kept to the system folder.
set -u
objdump=$1
shift
# KnownDLLs common to Windows 7 and later (HKLM\System\CurrentControlSet\Control\Session
# Manager\KnownDLLs), and ntdll, which every process has before any search.
allowed="advapi32.dll comdlg32.dll gdi32.dll imagehlp.dll imm32.dll kernel32.dll msvcrt.dll
normaliz.dll nsi.dll ntdll.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll setupapi.dll
shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll"
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
  if [ -z "$dlls" ]; then
    echo "check-imports: $program: no import table read" >&2
    status=1
    continue
  fi
  for dll in $dlls; do
    case " $(echo $allowed) " in
      *" $dll "*) ;;
      *)
        echo "check-imports: $program imports $dll, which is no KnownDLL" >&2
        status=1
        ;;
    esac
  done
  echo "$(basename "$program"): $(echo $dlls)"
done
exit $status
