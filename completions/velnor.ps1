# PowerShell completion for velnor. Load it from your profile: . path\to\velnor.ps1
# velnor itself says what may come next (`velnor __complete <words>`): its command words and
# options, and after `call`, `help` or a shortcut the tools and flags of the catalogue that the
# signed-in user may run. When velnor cannot reach the service, no tool is offered.

Register-ArgumentCompleter -Native -CommandName velnor, velnor.exe -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    # The words before the one being completed, without the command's own name.
    $typed = @($commandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
        Select-Object -Skip 1 |
        ForEach-Object { if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) { $_.Value } else { $_.Extent.Text } })
    # Before 7.3, PowerShell drops an empty argument to a program; "" keeps it.
    $current = $wordToComplete
    if ($current -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') { $current = '""' }
    & velnor __complete @typed $current 2>$null | ForEach-Object {
        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
    }
}
