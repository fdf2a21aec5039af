@echo off
rem Avinstallerar Plocktornet: genvägarna och installationsmappen.
setlocal
set "APPDIR=%~dp0"
rem Only the program of this folder ends; another installation keeps running.
set "PLOCKTORN_EXE=%APPDIR%plocktorn.exe"
powershell -NoProfile -ExecutionPolicy Bypass -Command "Get-Process plocktorn -ErrorAction SilentlyContinue | Where-Object { $_.Path -eq $env:PLOCKTORN_EXE } | Stop-Process -Force" >nul 2>&1
del "%USERPROFILE%\Desktop\Plocktornet.lnk" >nul 2>&1
del "%APPDATA%\Microsoft\Windows\Start Menu\Programs\Plocktornet.lnk" >nul 2>&1
cd /d "%TEMP%"
start "" /min cmd /c "timeout /t 2 /nobreak >nul & rmdir /s /q "%APPDIR%""
