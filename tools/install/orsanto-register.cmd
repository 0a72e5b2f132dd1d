@echo off
rem Registers the Orsanto agent to start in every interactive session (the
rem machine-wide Run key), or removes that registration again.
rem   orsanto-register register [folder]   (default: the folder of this script)
rem   orsanto-register unregister
setlocal
set RUNKEY=HKLM\Software\Microsoft\Windows\CurrentVersion\Run
set VALUE=Orsanto agent

if /i "%~1"=="register" goto register
if /i "%~1"=="unregister" goto unregister
echo usage: orsanto-register register [folder] ^| unregister
exit /b 1

:register
rem Quoted assignments: a folder name may hold & ( ) and other characters
rem cmd would otherwise act on.
set "FOLDER=%~2"
if "%FOLDER%"=="" set "FOLDER=%~dp0"
if "%FOLDER:~-1%"=="\" set "FOLDER=%FOLDER:~0,-1%"
if not exist "%FOLDER%\orsanto-agent.exe" goto noagent
rem The value's own quotes end cmd's quoting: the folder goes in by delayed
rem expansion, which leaves its characters alone.
setlocal EnableDelayedExpansion
reg add "%RUNKEY%" /v "%VALUE%" /t REG_SZ /d "\"!FOLDER!\orsanto-agent.exe\"" /f >nul
endlocal & if errorlevel 1 goto norights
echo The agent starts in every session from "%FOLDER%\orsanto-agent.exe".
call :warnwritable
exit /b 0

:warnwritable
rem A program placed beside the agent (its auxiliary programs' names) runs
rem on every job with the rights of every user: the folder must be writable
rem only by administrators.
for %%G in (Users Everyone INTERACTIVE) do (
  icacls "%FOLDER%" 2>nul | findstr /i /r /c:"%%G:.*(F)" /c:"%%G:.*(M)" /c:"%%G:.*(W)" /c:"%%G:.*[(,]WD[,)]" /c:"%%G:.*[(,]AD[,)]" >nul
  if not errorlevel 1 goto writable
)
exit /b 0

:writable
echo Warning: ordinary users may write to "%FOLDER%". A program they put there
echo runs with the rights of every user who prints. Let only administrators write to it.
exit /b 0

:unregister
reg query "%RUNKEY%" /v "%VALUE%" >nul 2>&1
if errorlevel 1 goto notregistered
reg delete "%RUNKEY%" /v "%VALUE%" /f >nul
if errorlevel 1 goto norights
echo The agent no longer starts by itself. Running agents end with: orsanto-print --stop-agent
exit /b 0

:notregistered
echo The agent was not registered.
exit /b 0

:noagent
echo orsanto-register: "%FOLDER%\orsanto-agent.exe" not found
exit /b 2

:norights
echo orsanto-register: cannot write %RUNKEY% (administrator rights needed)
exit /b 3
