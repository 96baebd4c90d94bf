Sub Main()
    With Err
        .Number = 5
        .Description = "set through With"
        Debug.Print .Number; .Description
        .Clear
    End With
    Debug.Print Err.Number
End Sub
