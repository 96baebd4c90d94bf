Sub Main()
    Debug.Print "never runs"
    SendKeys "{ENTER}"
End Sub
