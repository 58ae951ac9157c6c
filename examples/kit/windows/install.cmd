@echo off
rem The example kit's program: says what it was given and where it runs, then ends with 0
rem (or the status given as EXAMPLE_EXIT).
echo Example install: arguments: %*
echo Working folder: %CD%
if not defined EXAMPLE_EXIT set EXAMPLE_EXIT=0
exit /b %EXAMPLE_EXIT%
